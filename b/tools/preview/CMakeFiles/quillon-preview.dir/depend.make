# Empty dependencies file for quillon-preview.
# This may be replaced when dependencies are built.
