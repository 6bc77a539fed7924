#line 10
#bad
