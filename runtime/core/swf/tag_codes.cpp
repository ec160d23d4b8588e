#include "swf/tag_codes.h"

namespace brelvin::swf {

const char* tag_name(uint16_t code) {
  switch (TagCode(code)) {
#define NAME(n) \
  case TagCode::n: return #n;
    NAME(End) NAME(ShowFrame) NAME(DefineShape) NAME(PlaceObject) NAME(RemoveObject) NAME(DefineBits)
    NAME(DefineButton) NAME(JPEGTables) NAME(SetBackgroundColor) NAME(DefineFont) NAME(DefineText)
    NAME(DoAction) NAME(DefineFontInfo) NAME(DefineSound) NAME(StartSound) NAME(DefineButtonSound)
    NAME(SoundStreamHead) NAME(SoundStreamBlock) NAME(DefineBitsLossless) NAME(DefineBitsJPEG2)
    NAME(DefineShape2) NAME(DefineButtonCxform) NAME(Protect) NAME(PlaceObject2) NAME(RemoveObject2)
    NAME(DefineShape3) NAME(DefineText2) NAME(DefineButton2) NAME(DefineBitsJPEG3)
    NAME(DefineBitsLossless2) NAME(DefineEditText) NAME(DefineSprite) NAME(FrameLabel)
    NAME(SoundStreamHead2) NAME(DefineMorphShape) NAME(DefineFont2) NAME(ExportAssets)
    NAME(ImportAssets) NAME(EnableDebugger) NAME(DoInitAction) NAME(DefineVideoStream) NAME(VideoFrame)
    NAME(DefineFontInfo2) NAME(EnableDebugger2) NAME(ScriptLimits) NAME(SetTabIndex)
    NAME(FileAttributes) NAME(PlaceObject3) NAME(ImportAssets2) NAME(DefineFontAlignZones)
    NAME(CSMTextSettings) NAME(DefineFont3) NAME(SymbolClass) NAME(Metadata) NAME(DefineScalingGrid)
    NAME(DoABC) NAME(DefineShape4) NAME(DefineMorphShape2) NAME(DefineSceneAndFrameLabelData)
    NAME(DefineBinaryData) NAME(DefineFontName) NAME(StartSound2) NAME(DefineBitsJPEG4)
    NAME(DefineFont4) NAME(EnableTelemetry) NAME(DoABCOld)
#undef NAME
  }
  return "Unknown";
}

}  // namespace brelvin::swf
