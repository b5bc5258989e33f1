/*
 * The %s and %d fields are filled in through Format, and the "\r\r" pairs are carriage returns
 * that the message box shows as line breaks.
 */
#pragma once
// The texts the animator shows in its own message boxes and errors.
namespace kestrova::AnimatorStrings {

inline constexpr const char* IniErrorCaption = "Ini Error";
inline constexpr const char* FileErrorCaption = "File Error";
inline constexpr const char* MissingFiles = "Error: Missing Files";
inline constexpr const char* MissingReference = "Error: Reference [%s] Missing\r\rPlaying All Frames";
inline constexpr const char* MissingSequence = "Error: Sequence [%s] Missing\r\rPlaying All Frames";
inline constexpr const char* ImagesCount = "Images: %d";
inline constexpr const char* CannotOpenFile = "Cannot open file %s";
inline constexpr const char* TextTooLarge = "Cannot load %s: the text is larger than %d bytes";
inline constexpr const char* OutOfMemory = "Out of memory";

}  // namespace kestrova::AnimatorStrings
