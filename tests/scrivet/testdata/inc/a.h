#oops
