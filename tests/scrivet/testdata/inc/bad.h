/* One NOP instruction line followed by a line holding #bad. */
NOP
#bad
