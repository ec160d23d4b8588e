// What Loader, loadMovie and MovieClipLoader received: a movie (FWS, CWS or
// ZWS) or a picture (JPEG, PNG, GIF), told apart by their first bytes as
// the player did, whatever the address or the server's content type say.
#pragma once
#include <memory>
#include <string>

#include "base/bytes.h"
#include "media/bitmap.h"
#include "swf/movie.h"

namespace brelvin::display {

class MovieClip;

struct LoadedContent {
  std::shared_ptr<const swf::Movie> movie;
  std::shared_ptr<const media::Bitmap> picture;
  std::string error;  // neither could be read: why
  bool ok() const { return movie || picture; }
};

// url: where the bytes came from (the loaded movie's own address).
LoadedContent read_loaded_content(ByteSpan bytes, std::string url);

// Puts content into a clip in place of what it showed: a movie's main
// timeline (from its first frame, on the next frame the stage runs), or
// the picture as the clip's only child, its top left corner at the origin.
// bytes: the size of the file.
void show_loaded_content(MovieClip& clip, const LoadedContent& content, std::string url, uint64_t bytes);

}  // namespace brelvin::display
