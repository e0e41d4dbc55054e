# The program's modules, one entry each: <group>/<folder>:<Name>.
# The folder modules/<group>/<folder>/dialog builds ostrel_<folder>_dialog,
# which exports void Register<Name>Module() from <Name>Registration.h; the
# program links that library and calls that function at start-up
# (app/ModuleRegistration.cpp is generated from this list).
set(OSTREL_MODULES
  still/template:Template
  still/pcm:Pcm
  still/dpcm:Dpcm
  still/subband:Subband
  still/dct:Dct
  still/jpeg:Jpeg
  still/vq:Vq
  video/me:Me
  video/mpegdec:Mpegdec
  video/vplay:Vplay
  still/spiht:Spiht
  still/ezw:Ezw
  still/jpeg2000:Jpeg2000
  still/fractal:Fractal
  still/subsampling:Subsampling
  analysis/noise:Noise
  analysis/noise:GaussNoise
  analysis/segmentation:Segmentation
  analysis/watermark:Watermark
  analysis/watermark:DctWatermark
  analysis/watermark:WaveletWatermark
  analysis/resize:Resize
  video/h264dec:H264Dec
  video/h264enc:H264Enc
)
