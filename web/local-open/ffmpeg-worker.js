import "@ffmpeg/ffmpeg/worker";
