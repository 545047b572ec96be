x = 1
if x:
	y = """	a	"""  
	z = f"{x	}	"  
	w = 1	# a	b  

	v = (1,
		2)	
