file(REMOVE_RECURSE
  "libquillon_app.a"
)
