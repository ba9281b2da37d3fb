file(REMOVE_RECURSE
  "libquillon_zpl.a"
)
