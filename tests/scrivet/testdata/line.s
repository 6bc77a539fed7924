#line 10 "x.s"
#bad
