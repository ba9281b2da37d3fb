# Empty compiler generated dependencies file for rastertoQuillonTSC200.
# This may be replaced when dependencies are built.
