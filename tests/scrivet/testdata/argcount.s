#define F(a, b) NOP
F(1)
