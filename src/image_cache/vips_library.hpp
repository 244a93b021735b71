#pragma once

// libvips, opened on first use instead of linked: the library and the format libraries it
// brings (OpenEXR, HDF5, FITS, librsvg and more) cost every start of the program tens of
// milliseconds and about 10 MB before the first image arrives, and a start shows the sign-in
// screen long before one does. The codec calls libvips only through this table.

#include <vips/vips.h>

#include "runtime/result.hpp"

namespace varnik::image_cache {

// member, libvips function
#define VARNIK_VIPS_FUNCTIONS(X)                                 \
  X(init, vips_init)                                             \
  X(version, vips_version)                                       \
  X(error_buffer_copy, vips_error_buffer_copy)                   \
  X(block_untrusted_set, vips_block_untrusted_set)               \
  X(cache_set_max, vips_cache_set_max)                           \
  X(copy, vips_copy)                                             \
  X(pngload_buffer, vips_pngload_buffer)                         \
  X(jpegload_buffer, vips_jpegload_buffer)                       \
  X(gifload_buffer, vips_gifload_buffer)                         \
  X(webpload_buffer, vips_webpload_buffer)                       \
  X(image_new_from_memory_copy, vips_image_new_from_memory_copy) \
  X(extract_band, vips_extract_band)                             \
  X(image_get_format, vips_image_get_format)                     \
  X(rshift_const1, vips_rshift_const1)                           \
  X(cast_uchar, vips_cast_uchar)                                 \
  X(image_get_width, vips_image_get_width)                       \
  X(image_get_height, vips_image_get_height)                     \
  X(image_get_bands, vips_image_get_bands)                       \
  X(format_sizeof, vips_format_sizeof)                           \
  X(image_copy_memory, vips_image_copy_memory)                   \
  X(image_get_interpretation, vips_image_get_interpretation)     \
  X(colourspace, vips_colourspace)                               \
  X(resize, vips_resize)                                         \
  X(embed, vips_embed)                                           \
  X(bandjoin, vips_bandjoin)                                     \
  X(bandjoin_const1, vips_bandjoin_const1)                       \
  X(image_write_to_memory, vips_image_write_to_memory)           \
  X(jpegsave_buffer, vips_jpegsave_buffer)                       \
  X(pngsave_buffer, vips_pngsave_buffer)

struct VipsLibrary {
#define VARNIK_VIPS_MEMBER(member, function) decltype(&::function) member = nullptr;
  VARNIK_VIPS_FUNCTIONS(VARNIK_VIPS_MEMBER)
#undef VARNIK_VIPS_MEMBER
};

// The table, filled once (the library stays open for the program's life); the reason when the
// library or one of its functions cannot be found.
Result<const VipsLibrary*> vips_library();

}  // namespace varnik::image_cache
