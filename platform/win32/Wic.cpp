/*
 * Converts between encoded picture bytes and straight BGRA pixels through WIC. Decoding takes two
 * steps: OpenDecoder wraps the bytes in a decoder for a given container, and ReadBgra converts a
 * WIC source, such as a frame of that decoder, into a TRawImage. Encode does the reverse in one
 * call, writing to a stream in global memory and copying the result out. Both directions use the
 * factory that Wic keeps for the calling thread and turn failure codes into EInvalidGraphic
 * through Check.
 */
#include "platform/win32/Wic.h"

#include <cstring>
#include <cwchar>

namespace plat::imaging_detail {

namespace {

String HexCode(HRESULT hr) {
  wchar_t text[16];
  // The cast matches %lX, which takes an unsigned long while HRESULT is signed. Ten characters and
  // the terminator fit in 16: E_INVALIDARG gives 0x80070057.
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// COM and a WIC factory for the calling thread, released when the thread ends.
struct TWicThread {
  bool ComStarted = false;
  TComPtr<IWICImagingFactory> Factory;
  ~TWicThread() {
    // Members are destroyed only after this body has run, so the factory is released by hand here,
    // before CoUninitialize closes COM on the thread.
    Factory.Reset();
    if (ComStarted) ::CoUninitialize();
  }
};

} // namespace

void Check(HRESULT hr, const String& what) {
  // FAILED tests only the sign, so S_FALSE and other success codes pass.
  if (FAILED(hr)) throw EInvalidGraphic(what + L" (error " + HexCode(hr) + L")");
}

IWICImagingFactory& Wic() {
  thread_local TWicThread thread;
  if (!thread.Factory) {
    // The main thread has COM from the program's entry; a worker that decodes starts it for itself.
    if (!thread.ComStarted) {
      // A thread already in another apartment (RPC_E_CHANGED_MODE) keeps it; COM works there as well.
      thread.ComStarted = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
    Check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             thread.Factory.PutVoid()),
          L"The Windows Imaging Component is not available");
  }
  return *thread.Factory.Get();
}

TComPtr<IWICBitmapDecoder> OpenDecoder(const std::vector<std::uint8_t>& bytes, const GUID& container,
                                       const wchar_t* kind) {
  // The stream takes its length as a DWORD, and this limit keeps the cast below exact.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF)
    throw EInvalidGraphic(String(kind) + L" image is not valid");
  IWICImagingFactory& wic = Wic();
  TComPtr<IWICStream> stream;
  Check(wic.CreateStream(stream.Put()), String(kind) + L" image cannot be read");
  // The stream refers to the caller's memory instead of copying it, and metadata is read on
  // demand, so reads can still happen after this function returns.
  Check(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size())),
        String(kind) + L" image cannot be read");
  TComPtr<IWICBitmapDecoder> decoder;
  // The container comes from the caller and is not detected, so bytes of another format fail in
  // Initialize.
  Check(wic.CreateDecoder(container, nullptr, decoder.Put()), String(kind) + L" images cannot be decoded");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand),
        String(kind) + L" image is not valid");
  return decoder;
}

void ReadBgra(IWICBitmapSource* source, TRawImage& image, const wchar_t* kind) {
  UINT w = 0, h = 0;
  Check(source->GetSize(&w, &h), String(kind) + L" image is not valid");
  CheckImageSize(w, h, kind);
  TComPtr<IWICBitmapSource> converted;
  Check(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, source, converted.Put()),
        String(kind) + L" image has an unsupported pixel format");
  image.Width = int(w);
  image.Height = int(h);
  // Rows are packed at four bytes a pixel: 3 by 2 pixels give a stride of 12 and 24 bytes in all.
  image.Pixels.assign(std::size_t(w) * h * 4, 0);
  Check(converted->CopyPixels(nullptr, w * 4, UINT(image.Pixels.size()), image.Pixels.data()),
        String(kind) + L" image is not valid");
  image.HasAlpha = false;
  // Alpha is the last byte of each BGRA pixel. One value below 255 settles the answer; an opaque
  // image is read to its end.
  for (std::size_t i = 3; i < image.Pixels.size(); i += 4)
    if (image.Pixels[i] != 255) {
      image.HasAlpha = true;
      break;
    }
}

std::vector<std::uint8_t> Encode(const GUID& container, const TRawImage& image, bool alpha, float quality,
                                 const wchar_t* kind) {
  if (image.Width <= 0 || image.Height <= 0) throw EInvalidGraphic(L"An empty image cannot be saved");
  IWICImagingFactory& wic = Wic();
  const String failed = String(kind) + L" image cannot be encoded";
  TComPtr<IStream> stream;
  // TRUE ties the global memory to the stream, which frees it on its last release.
  Check(::CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), failed);
  TComPtr<IWICBitmapEncoder> encoder;
  Check(wic.CreateEncoder(container, nullptr, encoder.Put()), failed);
  Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), failed);
  TComPtr<IWICBitmapFrameEncode> frame;
  TComPtr<IPropertyBag2> props;
  Check(encoder->CreateNewFrame(frame.Put(), props.Put()), failed);
  // Options must be in the bag before the frame's Initialize reads them. A negative quality writes
  // none.
  if (quality >= 0 && props) {
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = quality;
    props->Write(1, &option, &value); // an encoder without the option keeps its default
  }
  Check(frame->Initialize(props.Get()), failed);
  Check(frame->SetSize(UINT(image.Width), UINT(image.Height)), failed);
  WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  // SetPixelFormat may replace format with the nearest one the encoder supports, so the branches
  // below test what came back, not what was asked for.
  Check(frame->SetPixelFormat(&format), failed);

  const UINT w = UINT(image.Width), h = UINT(image.Height);
  if (format == GUID_WICPixelFormat32bppBGRA) {
    Check(frame->WritePixels(h, w * 4, UINT(image.Pixels.size()), const_cast<BYTE*>(image.Pixels.data())),
          failed);
  } else if (format == GUID_WICPixelFormat24bppBGR) {
    // Rounds a row up to a multiple of four: 5 pixels take 15 bytes and get a stride of 16, while
    // 4 pixels stay at 12.
    const UINT stride = (w * 3 + 3) & ~3u;
    std::vector<std::uint8_t> rgb(std::size_t(stride) * h);
    // Copies blue, green and red and drops alpha without blending. Pixels must hold Width * Height
    // * 4 bytes, as the offsets come from the dimensions alone.
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x)
        std::memcpy(&rgb[y * stride + x * 3], &image.Pixels[(std::size_t(y) * w + x) * 4], 3);
    Check(frame->WritePixels(h, stride, UINT(rgb.size()), rgb.data()), failed);
  } else {
    // The encoder asked for another layout: let WIC convert.
    TComPtr<IWICBitmap> bitmap;
    Check(wic.CreateBitmapFromMemory(w, h, GUID_WICPixelFormat32bppBGRA, w * 4, UINT(image.Pixels.size()),
                                     const_cast<BYTE*>(image.Pixels.data()), bitmap.Put()),
          failed);
    TComPtr<IWICBitmapSource> converted;
    Check(::WICConvertBitmapSource(format, bitmap.Get(), converted.Put()), failed);
    Check(frame->WriteSource(converted.Get(), nullptr), failed);
  }
  // The frame has to be committed before the encoder, which then completes the container.
  Check(frame->Commit(), failed);
  Check(encoder->Commit(), failed);

  STATSTG stat{};
  Check(stream->Stat(&stat, STATFLAG_NONAME), failed);
  HGLOBAL global = nullptr;
  Check(::GetHGlobalFromStream(stream.Get(), &global), failed);
  // The memory block can be larger than what was written, so the length comes from the stream.
  const std::size_t size = std::size_t(stat.cbSize.QuadPart);
  std::vector<std::uint8_t> bytes(size);
  if (size) {
    const void* p = ::GlobalLock(global);
    if (!p) throw EInvalidGraphic(failed);
    std::memcpy(bytes.data(), p, size);
    ::GlobalUnlock(global);
  }
  return bytes;
}

std::unique_ptr<TBitmap> BitmapOf(const TRawImage& image) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetRawImage(image);
  return bmp;
}

} // namespace plat::imaging_detail
