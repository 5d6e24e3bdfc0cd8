# The layers of the source tree, one folder each, lowest first. A layer's
# sources may include headers of its own folder and of the folders on its
# line, never of a layer above it. The test layer_order
# (cmake/CheckLayers.cmake) holds every #include "..." of these folders to this
# table, and orvade_library() holds each library's DEPS to it.
set(ORVADE_LAYERS
    platform support cipher inflate archive extract unzipper transaction database updater frontends tools)

set(ORVADE_LAYER_INCLUDES_platform    "")
set(ORVADE_LAYER_INCLUDES_support     platform)
set(ORVADE_LAYER_INCLUDES_cipher      platform support)
set(ORVADE_LAYER_INCLUDES_inflate     platform support cipher)
set(ORVADE_LAYER_INCLUDES_archive     platform support)
set(ORVADE_LAYER_INCLUDES_extract     platform support cipher inflate archive)
set(ORVADE_LAYER_INCLUDES_unzipper    platform support cipher inflate archive extract)
set(ORVADE_LAYER_INCLUDES_transaction platform)
set(ORVADE_LAYER_INCLUDES_database    platform support)
set(ORVADE_LAYER_INCLUDES_updater     platform support cipher inflate archive extract unzipper transaction database)
set(ORVADE_LAYER_INCLUDES_frontends
    platform support cipher inflate archive extract unzipper transaction database updater)
set(ORVADE_LAYER_INCLUDES_tools       platform support cipher inflate archive extract unzipper)

# A layer made of parts: each sub-folder is a part that may include its own
# files and the layers allowed above, never another part of the same layer.
# The front ends stand side by side on the run core.
set(ORVADE_LAYER_PARTS_frontends qt win32 headless)

# Toolkit and window headers (#include <...>) that only one part of the tree
# may include: a regular expression over the header's name, and the folders
# (layer or layer/part) allowed to include it. The run core and everything
# below it stay free of windows.
set(ORVADE_RESTRICTED_HEADERS qt_toolkit win32_window)
set(ORVADE_RESTRICTED_HEADER_qt_toolkit_PATTERN "^(Qt[A-Za-z]*/)?Q[A-Za-z]+(\\.h)?$")
set(ORVADE_RESTRICTED_HEADER_qt_toolkit_ALLOWED frontends/qt)
set(ORVADE_RESTRICTED_HEADER_win32_window_PATTERN "^(commctrl|commdlg|shobjidl|shobjidl_core|uxtheme|windowsx)\\.h$")
set(ORVADE_RESTRICTED_HEADER_win32_window_ALLOWED frontends/win32)
