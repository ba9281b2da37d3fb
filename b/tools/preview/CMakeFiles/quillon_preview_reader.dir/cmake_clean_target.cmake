file(REMOVE_RECURSE
  "libquillon_preview_reader.a"
)
