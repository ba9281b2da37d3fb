# Empty dependencies file for quillon_app.
# This may be replaced when dependencies are built.
