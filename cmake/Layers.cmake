# The layers of the source tree, one folder each, lowest first. A layer's
# sources may include headers of its own folder and of the folders on its
# line, never of a layer above it. The test layer_order
# (cmake/CheckLayers.cmake) holds every #include "..." of these folders to this
# table, and orvade_library() holds each library's DEPS to it.
set(ORVADE_LAYERS platform support cipher inflate archive extract unzipper transaction app tools)

set(ORVADE_LAYER_INCLUDES_platform    "")
set(ORVADE_LAYER_INCLUDES_support     platform)
set(ORVADE_LAYER_INCLUDES_cipher      platform support)
set(ORVADE_LAYER_INCLUDES_inflate     platform support cipher)
set(ORVADE_LAYER_INCLUDES_archive     platform support)
set(ORVADE_LAYER_INCLUDES_extract     platform support cipher inflate archive)
set(ORVADE_LAYER_INCLUDES_unzipper    platform support cipher inflate archive extract)
set(ORVADE_LAYER_INCLUDES_transaction platform)
set(ORVADE_LAYER_INCLUDES_app         platform support cipher inflate archive extract unzipper transaction)
set(ORVADE_LAYER_INCLUDES_tools       platform support cipher inflate archive extract unzipper)
