// Demographic and family events of the simulation.
