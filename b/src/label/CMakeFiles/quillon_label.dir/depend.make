# Empty dependencies file for quillon_label.
# This may be replaced when dependencies are built.
