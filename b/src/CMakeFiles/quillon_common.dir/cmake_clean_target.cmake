file(REMOVE_RECURSE
  "libquillon_common.a"
)
