# Empty custom commands generated dependencies file for quillon_ppds.
# This may be replaced when dependencies are built.
