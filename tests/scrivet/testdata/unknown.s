NOP
#foo
