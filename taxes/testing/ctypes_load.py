"""Loads the tax library from Python, as an analyst's script would, and calls
TAX_VARS once: a single adult with earnings of 100 and other income of 20
under a flat policy has a net income of -60."""
import ctypes
import sys

library = ctypes.CDLL(sys.argv[1])
inputs = (ctypes.c_double * 119)()
policy = (ctypes.c_double * 184)()
table = (ctypes.c_double * (210 * 3))()
outputs = (ctypes.c_double * 32)()
for k in (19, 87, 97):  # a certain health state for each adult
    inputs[k - 1] = 1.0
inputs[2] = 100.0
inputs[3] = 20.0
policy[7] = 2.0
policy[65] = 0.5
c_int = ctypes.c_int
library.TAX_VARS(ctypes.byref(c_int(40)), ctypes.byref(c_int(2020)), ctypes.byref(c_int(119)),
                 inputs, ctypes.byref(c_int(184)), policy, ctypes.byref(c_int(210)), table,
                 outputs, ctypes.byref(c_int(20)))
if outputs[0] != -60.0:
    sys.exit(f"TAX_VARS gave a net income of {outputs[0]}, expected -60")
print("TAX_VARS loaded through ctypes: net income -60")
