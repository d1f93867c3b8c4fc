# Where the shared library lies, relative to this package's folder; the copy
# `cmake --install` writes names it. None: the system's loader finds it.
LIBRARY = None
