# Empty dependencies file for make-sample-label.
# This may be replaced when dependencies are built.
