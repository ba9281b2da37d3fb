# Empty dependencies file for rastertoQuillonZPL200.
# This may be replaced when dependencies are built.
