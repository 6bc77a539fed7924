// A small program for scrivet: data, a leaf loop and a framed caller.
// Assemble it with ZUARCH=ppc64 (or ppc64le) and ZUOS=linux set.

#define NOSPLIT	4
#define RODATA	8

// A greeting, a counter and a table of constants.
GLOBL ·msg(SB), RODATA, $16
DATA ·msg+0(SB)/8, $"hello, w"
DATA ·msg+8(SB)/8, $"orld!\n"

GLOBL ·count(SB), $8
DATA ·count+0(SB)/8, $0

GLOBL ·table(SB), $24
DATA ·table+0(SB)/4, $0x12345678
DATA ·table+4(SB)/4, $(1<<20 | 5)
DATA ·table+8(SB)/8, $2.5
DATA ·table+16(SB)/8, $·msg(SB)

// sum(p *int64, n int64) int64 adds up n words at p; a leaf.
TEXT ·sum(SB), NOSPLIT, $0-24
	MOVD	p+0(FP), R3
	MOVD	n+8(FP), R4
	MOVD	$0, R5
	MOVD	$0, R6
	CMP	R4, $0
	BEQ	done			// forward
loop:
	MOVD	(R3+R6), R7		// indexed load
	ADD	R7, R5
	ADD	$8, R6
	ADD	$-1, R4
	CMP	R4, $0
	BNE	loop			// backward
done:
	MOVD	R5, ret+16(FP)
	RET

// main calls sum over the table and keeps the result; it needs a frame.
TEXT ·main(SB), $48-0
	MOVD	$·table(SB), R3
	MOVD	R3, 8(R1)
	MOVD	$2, R4
	MOVD	R4, 16(R1)
	BL	·sum(SB)
	MOVD	24(R1), R5
	MOVD	R5, ·count(SB)

	// Constants of every size.
	MOVD	$-1, R6			// 16-bit signed
	MOVD	$0x8000, R7		// 16-bit unsigned
	MOVD	$0x10000, R8		// upper half only
	MOVW	$0x12345678, R9		// 32-bit
	MOVD	$0x123456789abc, R10	// 64-bit, from a literal

	// Floating point.
	FMOVD	$2.5, F1
	FMOVD	$-0.5, F2
	FMADD	F1, F2, F1, F3
	FMOVD	F3, 32(R1)

	// Loads and stores of every width and addressing form.
	MOVW	R9, 40(R1)
	MOVWZ	40(R1), R11
	MOVH	R11, (R1)
	MOVHZ	(R1), R12
	MOVB	R12, (R1+R7)
	MOVBZ	(R1+R7), R13
	MOVD	R13, 0x12340(R3)	// large offset
	MOVD	·count(SB), R14

	MOVD	$3, R15
loop:
	ADD	$-1, R15
	CMP	R15, $0
	BGT	loop
	RET
