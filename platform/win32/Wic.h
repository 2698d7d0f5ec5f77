#pragma once
// The WIC plumbing the picture kinds of Imaging.h share. Not for use outside the library.

#include "platform/win32/Imaging.h"

#include <objbase.h>
#include <ocidl.h>
#include <wincodec.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::imaging_detail {

// Raises EInvalidGraphic with what and the code when hr is a failure.
void Check(HRESULT hr, const String& what);

// The WIC factory of the calling thread; COM and the factory are started on first use and released when
// the thread ends.
IWICImagingFactory& Wic();

// A decoder over bytes that the caller keeps alive while the decoder is used.
TComPtr<IWICBitmapDecoder> OpenDecoder(const std::vector<std::uint8_t>& bytes, const GUID& container,
                                       const wchar_t* kind);

// Any WIC source as straight 32-bit BGRA.
void ReadBgra(IWICBitmapSource* source, TRawImage& image, const wchar_t* kind);

// Encodes straight BGRA pixels; alpha decides between RGBA and RGB output. quality < 0: the default.
std::vector<std::uint8_t> Encode(const GUID& container, const TRawImage& image, bool alpha, float quality,
                                 const wchar_t* kind);

// A premultiplied bitmap of raw pixels, for drawing with AlphaBlend.
std::unique_ptr<TBitmap> BitmapOf(const TRawImage& image);

} // namespace plat::imaging_detail
