"""Pictures read from the display server, as the cases look at them."""

from PIL import Image


class Picture:
    """RGB pixels of a captured area, addressed in the captured area's coordinates."""

    def __init__(self, image):
        self.image = image.convert("RGB")  # a copy of its own, also of an RGB image
        self.width, self.height = self.image.size
        self.data = self.image.tobytes()

    @classmethod
    def from_x_image(cls, reply, width, height):
        """From a ZPixmap GetImage reply of a 24-bit TrueColor visual (32 bits a pixel)."""
        if reply.depth not in (24, 32) or len(reply.data) < 4 * width * height:
            raise AssertionError(f"unexpected X image: depth {reply.depth}, "
                                 f"{len(reply.data)} bytes for {width}x{height}")
        return cls(Image.frombytes("RGB", (width, height), reply.data, "raw", "BGRX"))

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, left, top, width, height):
        return Picture(self.image.crop((left, top, left + width, top + height)))

    def save(self, path):
        """Writes the picture as a PNG with nothing but the pixels in it, so the same
        picture always gives the same file."""
        self.image.save(path, format="PNG", optimize=True)
