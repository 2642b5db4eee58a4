"""build_ext for the rbfilter package: configures this tree with CMake (the library, the
host kit and the extension only), builds the extension's target and puts the extension,
librbfilter.so and libquorvel.so side by side in the package's folder _native. The package's version is the
one CMakeLists.txt gives the project, as the extension's rbfilter.__version__ is."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_LIBRARIES = ("librbfilter.so", "libquorvel.so")


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DRBFILTER_BUILD_PYTHON=ON", "-DRBFILTER_BUILD_TOOLS=ON",
                        "-DRBFILTER_BUILD_TESTS=OFF", "-DRBFILTER_BUILD_BENCH=OFF",
                        "-DRBFILTER_BUILD_FUZZ=OFF"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "rbfilter_python",
                        "--parallel", "8"], check=True)
        built = os.path.join(build, "python", "rbfilter", "_native")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(built, os.path.basename(target)), target)
        for library in PACKAGE_LIBRARIES:
            shutil.copy2(os.path.join(built, library), os.path.dirname(target))


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(rbfilter VERSION ([0-9.]+)", cmake.read()).group(1)


setup(version=project_version(), ext_modules=[Extension("rbfilter._native._rbfilter", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
