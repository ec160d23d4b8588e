// Listings the stage fuzzer starts from: the clip methods and events.
#pragma once

namespace brelvin::avm1::test {

// Gives the stage fuzzer scripts that already reach clip, drawing, text, colour and listener
// calls. The seed writer assembles each listing into one file, and the fuzzer runs such bytes as
// frame 1 of its small movie. The names "S" and "p" must match the sprite that movie exports and
// the clip it places. Arguments are pushed last first, then their count, the object and the
// method: 1, "a", 2 calls createEmptyMovieClip("a", 1).
inline const char* const kStageSeedListings[] = {
    R"(push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; storeregister 1; pop
       push 100, 255, 2, r:1; push "beginFill"; callmethod; pop
       push 9, 9, 2, r:1; push "lineTo"; callmethod; pop
       push true, 5, 5, 3, r:1; push "hitTest"; callmethod; trace
       push 0, r:1; push "getBounds"; callmethod; pop
       push 3, "b", 2, r:1; push "duplicateMovieClip"; callmethod; pop)",
    R"(push 4, "t", "S", 3, "_root"; getvariable; push "attachMovie"; callmethod; storeregister 1; pop
       push r:1; push "onEnterFrame"
       definefunction "" {
         push 0, "this"; getvariable; push "removeMovieClip"; callmethod; pop
       }
       setmember
       push 2, 1, "p"; getvariable; push "gotoAndStop"; callmethod; pop
       push 20, 100, 0, 0, 5, "f", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
       push "f"; getvariable; push 1, "Selection"; getvariable; push "setFocus"; callmethod; pop)",
    R"(push "p"; getvariable; push 1, "Color"; newobject; storeregister 1; pop
       push 65280, 1, r:1; push "setRGB"; callmethod; pop
       push false, 1, "p"; getvariable; push "startDrag"; callmethod; pop
       push "m", 0; initobject; setvariable
       push "m"; getvariable; push 1, "Mouse"; getvariable; push "addListener"; callmethod; pop)",
};

}  // namespace brelvin::avm1::test
