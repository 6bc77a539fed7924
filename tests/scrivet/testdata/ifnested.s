#ifdef A
#ifdef B
#x
#else
#y
#endif
#z
#else
#ifndef C
#w
#endif
#endif
