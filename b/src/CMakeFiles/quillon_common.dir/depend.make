# Empty dependencies file for quillon_common.
# This may be replaced when dependencies are built.
