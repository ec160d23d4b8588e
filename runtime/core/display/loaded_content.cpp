/*
 * Turns downloaded bytes into a movie or a picture, then puts the result into a clip. Reading
 * picks a decoder by signature and reports failure through the error text, leaving both pointers
 * null. Showing does not look at that error, so callers check ok() first if a failed load should
 * leave the clip as it was.
 */
#include "display/loaded_content.h"

#include "display/leaf_objects.h"
#include "display/movie_clip.h"
#include "display/stage.h"
#include "media/gif.h"
#include "media/jpeg.h"
#include "media/png.h"

namespace brelvin::display {

namespace {

bool is_movie(ByteSpan b) {
  // The size test comes first, so the signature bytes are read only when present.
  return b.size >= 8 && (b[0] == 'F' || b[0] == 'C' || b[0] == 'Z') && b[1] == 'W' && b[2] == 'S';
}

bool is_jpeg(ByteSpan b) { return b.size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

}  // namespace

LoadedContent read_loaded_content(ByteSpan bytes, std::string url) {
  LoadedContent out;
  if (is_movie(bytes)) {
    auto movie = swf::load_movie(bytes);
    if (!movie.ok()) {
      out.error = "the movie cannot be read: " + movie.error();
      return out;
    }
    // The address is set while the movie is still reachable as mutable; out.movie points to const.
    movie.value()->url = std::move(url);
    out.movie = movie.value();
    return out;
  }
  media::PictureResult picture;
  if (is_jpeg(bytes)) {
    media::JpegResult j = media::decode_jpeg({}, bytes);
    // Copied into the common result, so one check below covers all three picture formats.
    picture.bitmap = j.bitmap;
    picture.error = j.error;
  } else if (media::is_png(bytes)) {
    picture = media::decode_png(bytes);
  } else if (media::is_gif(bytes)) {
    picture = media::decode_gif(bytes);
  } else {
    out.error = "neither a movie nor a picture";
    return out;
  }
  if (!picture.bitmap) {
    out.error = "the picture cannot be read: " + picture.error;
    return out;
  }
  out.picture = picture.bitmap;
  return out;
}

void show_loaded_content(MovieClip& clip, const LoadedContent& content, std::string url, uint64_t bytes) {
  if (content.movie) {
    if (Stage* stage = clip.stage()) stage->keep_movie(content.movie);
    // The timeline pointer points into the movie, so both are passed together and the clip's
    // shared pointer keeps the timeline valid.
    clip.replace_content(content.movie, &content.movie->timeline, std::move(url), bytes);
    return;
  }
  // A picture brings no movie: the clip keeps the one it had and gets a null timeline, which
  // counts as a single frame.
  clip.replace_content(clip.movie_ptr(), nullptr, std::move(url), bytes);
  if (content.picture) clip.place_at_depth(std::make_shared<BitmapObject>(content.picture), 1);
}

}  // namespace brelvin::display
