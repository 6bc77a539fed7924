#define X X
X
