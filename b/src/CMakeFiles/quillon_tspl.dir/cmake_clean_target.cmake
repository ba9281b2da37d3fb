file(REMOVE_RECURSE
  "libquillon_tspl.a"
)
