# The assembler's grammar. The build turns it into the parser tables
# (scrivet/ytab.h); the actions live in C++ and switch on the rule names.
#
# Token order fixes the parser's token numbers and name table: the operator
# characters, the named tokens in code order, then the other characters as
# the rules first use them. Rules are numbered in the order they stand; an
# action that runs inside a rule is an empty rule of its own just before it.

# Operator precedence, lowest first; every level is left-associative.
%left '|'
%left '^'
%left '&'
%left '<' '>'
%left '+' '-'
%left '*' '/' '%'

%token LMOVW 57346
%token LMOVB 57347
%token LABS 57348
%token LLOGW 57349
%token LSHW 57350
%token LADDW 57351
%token LCMP 57352
%token LCROP 57353
%token LBRA 57354
%token LFMOV 57355
%token LFCONV 57356
%token LFCMP 57357
%token LFADD 57358
%token LFMA 57359
%token LTRAP 57360
%token LXORW 57361
%token LNOP 57362
%token LEND 57363
%token LRETT 57364
%token LWORD 57365
%token LTEXT 57366
%token LDATA 57367
%token LGLOBL 57368
%token LRETRN 57369
%token LCONST 57370
%token LSP 57371
%token LSB 57372
%token LFP 57373
%token LPC 57374
%token LCREG 57375
%token LFLUSH 57376
%token LREG 57377
%token LFREG 57378
%token LR 57379
%token LCR 57380
%token LF 57381
%token LFPSCR 57382
%token LLR 57383
%token LCTR 57384
%token LSPR 57385
%token LSPREG 57386
%token LSEG 57387
%token LMSR 57388
%token LPCDAT 57389
%token LFUNCDAT 57390
%token LSCHED 57391
%token LXLD 57392
%token LXST 57393
%token LXOP 57394
%token LXMV 57395
%token LRLWM 57396
%token LMOVMW 57397
%token LMOVEM 57398
%token LMOVFL 57399
%token LMTFSB 57400
%token LMA 57401
%token LFCONST 57402
%token LSCONST 57403
%token LNAME 57404
%token LLAB 57405
%token LVAR 57406

# Lines and statements.
1   ProgramEmpty        program:
2   StmtStart           stmt-start:
3   ProgramLine         program: program stmt-start line
4   LabelDef            label-def:
5   LineLabel           line: LNAME ':' label-def line
6   LineAssign          line: LNAME '=' expr ';'
7   LineReassign        line: LVAR '=' expr ';'
8   LineSched           line: LSCHED ';'
9   LineEmpty           line: ';'
10  LineInstr           line: instruction ';'
11  LineError           line: error ';'

# Instructions.
12  MovwGprGpr          instruction: LMOVW gpr ',' gpr
13  MovwMemGpr          instruction: LMOVW mem-operand ',' gpr
14  MovwIndGpr          instruction: LMOVW reg-indirect ',' gpr
15  MovbGprGpr          instruction: LMOVB gpr ',' gpr
16  MovbMemGpr          instruction: LMOVB mem-operand ',' gpr
17  MovbIndGpr          instruction: LMOVB reg-indirect ',' gpr
18  FmovMemFpr          instruction: LFMOV mem-operand ',' fpr
19  FmovIndFpr          instruction: LFMOV reg-indirect ',' fpr
20  FmovFimmFpr         instruction: LFMOV float-imm ',' fpr
21  FmovFprFpr          instruction: LFMOV fpr ',' fpr
22  FmovFprMem          instruction: LFMOV fpr ',' mem-operand
23  FmovFprInd          instruction: LFMOV fpr ',' reg-indirect
24  MovwGprMem          instruction: LMOVW gpr ',' mem-operand
25  MovwGprInd          instruction: LMOVW gpr ',' reg-indirect
26  MovbGprMem          instruction: LMOVB gpr ',' mem-operand
27  MovbGprInd          instruction: LMOVB gpr ',' reg-indirect
28  MovwFprMem          instruction: LMOVW fpr ',' mem-operand
29  MovwFprInd          instruction: LMOVW fpr ',' reg-indirect
30  MovwFpscrFpr        instruction: LMOVW fpscr ',' fpr
31  MovwFprFpscr        instruction: LMOVW fpr ',' fpscr
32  MovwFprImmFpscr     instruction: LMOVW fpr ',' int-imm ',' fpscr
33  MovwFpscrCrf        instruction: LMOVW fpscr ',' cr-field
34  MtfsbImmCon         instruction: LMTFSB int-imm ',' const-term
35  MovwGprImmCr        instruction: LMOVW gpr ',' int-imm ',' cr
36  MovwGprCrf          instruction: LMOVW gpr ',' cr-field
37  MovwGprCr           instruction: LMOVW gpr ',' cr
38  AddwGprRegGpr       instruction: LADDW gpr ',' gpr-number ',' gpr
39  AddwImmRegGpr       instruction: LADDW int-imm ',' gpr-number ',' gpr
40  AddwGprImmGpr       instruction: LADDW gpr ',' int-imm ',' gpr
41  AddwGprGpr          instruction: LADDW gpr ',' gpr
42  AddwImmGpr          instruction: LADDW int-imm ',' gpr
43  LogwGprRegGpr       instruction: LLOGW gpr ',' gpr-number ',' gpr
44  LogwGprGpr          instruction: LLOGW gpr ',' gpr
45  ShwGprRegGpr        instruction: LSHW gpr ',' gpr-number ',' gpr
46  ShwGprGpr           instruction: LSHW gpr ',' gpr
47  ShwImmRegGpr        instruction: LSHW int-imm ',' gpr-number ',' gpr
48  ShwImmGpr           instruction: LSHW int-imm ',' gpr
49  AbsGprGpr           instruction: LABS gpr ',' gpr
50  AbsGpr              instruction: LABS gpr
51  MaGprRegGpr         instruction: LMA gpr ',' gpr-number ',' gpr
52  MovwImmGpr          instruction: LMOVW int-imm ',' gpr
53  MovwAddrGpr         instruction: LMOVW addr-imm ',' gpr
54  CropBitBit          instruction: LCROP cond-bit ',' cond-bit
55  CropBitConBit       instruction: LCROP cond-bit ',' const-term ',' cond-bit
56  MovwCrfCrf          instruction: LMOVW cr-field ',' cr-field
57  MovwSprCrf          instruction: LMOVW spr ',' cr-field
58  MovwCrGpr           instruction: LMOVW cr ',' gpr
59  MovwSprGpr          instruction: LMOVW spr ',' gpr
60  MovwLrGpr           instruction: LMOVW lr-or-ctr ',' gpr
61  MovwGprLr           instruction: LMOVW gpr ',' lr-or-ctr
62  MovwCrfSpr          instruction: LMOVW cr-field ',' spr
63  MovwGprSpr          instruction: LMOVW gpr ',' spr
64  BraRel              instruction: LBRA branch-target
65  BraMem              instruction: LBRA mem-operand
66  BraLr               instruction: LBRA '(' lr-or-ctr ')'
67  BraCommaRel         instruction: LBRA ',' branch-target
68  BraCommaMem         instruction: LBRA ',' mem-operand
69  BraCommaLr          instruction: LBRA ',' '(' lr-or-ctr ')'
70  BraCrfRel           instruction: LBRA cr-field ',' branch-target
71  BraCrfMem           instruction: LBRA cr-field ',' mem-operand
72  BraCrfLr            instruction: LBRA cr-field ',' '(' lr-or-ctr ')'
73  BraConRel           instruction: LBRA const-term ',' branch-target
74  BraConMem           instruction: LBRA const-term ',' mem-operand
75  BraConLr            instruction: LBRA const-term ',' '(' lr-or-ctr ')'
76  BraConConRel        instruction: LBRA const-term ',' const-term ',' branch-target
77  BraConConMem        instruction: LBRA const-term ',' const-term ',' mem-operand
78  BraConConLr         instruction: LBRA const-term ',' const-term ',' '(' lr-or-ctr ')'
79  TrapGprReg          instruction: LTRAP gpr ',' gpr-number
80  TrapImmReg          instruction: LTRAP int-imm ',' gpr-number
81  TrapGpr             instruction: LTRAP gpr opt-comma
82  Trap                instruction: LTRAP opt-comma
83  FconvFprFpr         instruction: LFCONV fpr ',' fpr
84  FaddFprFpr          instruction: LFADD fpr ',' fpr
85  FaddFprFprFpr       instruction: LFADD fpr ',' fpr ',' fpr
86  FmaFprFprFprFpr     instruction: LFMA fpr ',' fpr ',' fpr ',' fpr
87  FcmpFprFpr          instruction: LFCMP fpr ',' fpr
88  FcmpFprFprCrf       instruction: LFCMP fpr ',' fpr ',' cr-field
89  CmpGprGpr           instruction: LCMP gpr ',' gpr
90  CmpGprImm           instruction: LCMP gpr ',' int-imm
91  CmpGprGprCrf        instruction: LCMP gpr ',' gpr ',' cr-field
92  CmpGprImmCrf        instruction: LCMP gpr ',' int-imm ',' cr-field
93  RlwmImmGprImmGpr    instruction: LRLWM int-imm ',' gpr ',' int-imm ',' gpr
94  RlwmImmGprMaskGpr   instruction: LRLWM int-imm ',' gpr ',' mask ',' gpr
95  RlwmGprGprImmGpr    instruction: LRLWM gpr ',' gpr ',' int-imm ',' gpr
96  RlwmGprGprMaskGpr   instruction: LRLWM gpr ',' gpr ',' mask ',' gpr
97  MovmwMemGpr         instruction: LMOVMW mem-operand ',' gpr
98  MovmwGprMem         instruction: LMOVMW gpr ',' mem-operand
99  XldIndGpr           instruction: LXLD reg-indirect ',' gpr
100 XldIndImmGpr        instruction: LXLD reg-indirect ',' int-imm ',' gpr
101 XstGprInd           instruction: LXST gpr ',' reg-indirect
102 XstGprImmInd        instruction: LXST gpr ',' int-imm ',' reg-indirect
103 XmvIndGpr           instruction: LXMV reg-indirect ',' gpr
104 XmvGprInd           instruction: LXMV gpr ',' reg-indirect
105 XopInd              instruction: LXOP reg-indirect
106 Nop                 instruction: LNOP opt-comma
107 NopGpr              instruction: LNOP gpr opt-comma
108 NopFpr              instruction: LNOP fpr opt-comma
109 NopCommaGpr         instruction: LNOP ',' gpr
110 NopCommaFpr         instruction: LNOP ',' fpr
111 NopImm              instruction: LNOP int-imm
112 WordImm             instruction: LWORD int-imm opt-comma
113 WordAddr            instruction: LWORD addr-imm opt-comma
114 Pcdata              instruction: LPCDAT int-imm ',' int-imm
115 Funcdata            instruction: LFUNCDAT int-imm ',' mem-operand
116 End                 instruction: LEND opt-comma
117 Text                instruction: LTEXT sym-ref ',' '$' frame-size
118 TextFlag            instruction: LTEXT sym-ref ',' const-term ',' '$' frame-size
119 Globl               instruction: LGLOBL sym-ref ',' int-imm
120 GloblFlag           instruction: LGLOBL sym-ref ',' const-term ',' int-imm
121 DataImm             instruction: LDATA sym-ref '/' const-term ',' int-imm
122 DataAddr            instruction: LDATA sym-ref '/' const-term ',' addr-imm
123 DataFimm            instruction: LDATA sym-ref '/' const-term ',' float-imm
124 Retrn               instruction: LRETRN opt-comma

# Branch targets.
125 RelPC               branch-target: const-term '(' LPC ')'
126 RelLabel            branch-target: LNAME offset

# Registers.
127 GprReg              gpr: gpr-number
128 LrOrCtrLr           lr-or-ctr: lr
129 LrOrCtrCtr          lr-or-ctr: ctr
130 Lr                  lr: LLR
131 Cr                  cr: LCR
132 Ctr                 ctr: LCTR
133 Msr                 msr: LMSR
134 SprXer              spr: LSPREG
135 SprNum              spr: LSPR '(' const-term ')'
136 SprMsr              spr: msr
137 Fpscr               fpscr: LFPSCR
138 FprReg              fpr: LFREG
139 FprNum              fpr: LF '(' const-term ')'
140 CrfReg              cr-field: LCREG
141 CrfNum              cr-field: LCR '(' const-term ')'
142 CondBit             cond-bit: const-term

# Rotate masks and frame sizes.
143 Mask                mask: const-term ',' const-term
144 FrameSize           frame-size: LCONST
145 FrameSizeNeg        frame-size: '-' LCONST
146 FrameSizeArgs       frame-size: LCONST '-' LCONST
147 FrameSizeNegArgs    frame-size: '-' LCONST '-' LCONST

# Immediates.
148 AddrImmMem          addr-imm: '$' mem-operand
149 AddrImmString       addr-imm: '$' LSCONST
150 FloatImm            float-imm: '$' LFCONST
151 FloatImmNeg         float-imm: '$' '-' LFCONST
152 IntImm              int-imm: '$' const-term
153 GprNumReg           gpr-number: LREG
154 GprNumR             gpr-number: LR '(' const-term ')'

# Memory and symbol references.
155 RegInd              reg-indirect: '(' gpr-number ')'
156 RegIndIndex         reg-indirect: '(' gpr-number '+' gpr-number ')'
157 MemSym              mem-operand: sym-ref
158 MemReg              mem-operand: const-term '(' gpr-number ')'
159 SymPseudo           sym-ref: const-term '(' pseudo-reg ')'
160 SymName             sym-ref: LNAME offset '(' pseudo-reg ')'
161 SymStatic           sym-ref: LNAME '<' '>' offset '(' LSB ')'
162 OptCommaEmpty       opt-comma:
163 OptComma            opt-comma: ','
164 OffsetEmpty         offset:
165 OffsetPlus          offset: '+' const-term
166 OffsetMinus         offset: '-' const-term
167 PseudoSB            pseudo-reg: LSB
168 PseudoSP            pseudo-reg: LSP
169 PseudoFP            pseudo-reg: LFP

# Constant terms and expressions.
170 ConConst            const-term: LCONST
171 ConVar              const-term: LVAR
172 ConNeg              const-term: '-' const-term
173 ConPlus             const-term: '+' const-term
174 ConCom              const-term: '~' const-term
175 ConParen            const-term: '(' expr ')'
176 ExprCon             expr: const-term
177 ExprAdd             expr: expr '+' expr
178 ExprSub             expr: expr '-' expr
179 ExprMul             expr: expr '*' expr
180 ExprDiv             expr: expr '/' expr
181 ExprMod             expr: expr '%' expr
182 ExprShl             expr: expr '<' '<' expr
183 ExprShr             expr: expr '>' '>' expr
184 ExprAnd             expr: expr '&' expr
185 ExprXor             expr: expr '^' expr
186 ExprOr              expr: expr '|' expr
