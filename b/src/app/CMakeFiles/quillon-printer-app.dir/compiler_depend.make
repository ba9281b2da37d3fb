# Empty compiler generated dependencies file for quillon-printer-app.
# This may be replaced when dependencies are built.
