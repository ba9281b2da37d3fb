# Empty dependencies file for quillon_tspl.
# This may be replaced when dependencies are built.
