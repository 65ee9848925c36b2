// Numerical and table utilities of the model.
