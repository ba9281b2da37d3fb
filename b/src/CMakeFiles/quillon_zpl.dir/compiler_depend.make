# Empty compiler generated dependencies file for quillon_zpl.
# This may be replaced when dependencies are built.
