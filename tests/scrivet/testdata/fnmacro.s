#define F(r) MOVW r, R2
F(R1)
