# Empty compiler generated dependencies file for quillon_preview_reader.
# This may be replaced when dependencies are built.
