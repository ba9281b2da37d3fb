file(REMOVE_RECURSE
  "libquillon_label.a"
)
