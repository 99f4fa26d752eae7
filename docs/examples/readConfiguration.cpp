// Reads the configuration file named on the command line and prints its values, with a default for each
// value that is missing or does not convert.
#include <cstdio>
#include <string>

#include <orlit/settings/confReaderAndWriter.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: readConfiguration <file>\n");
        return 2;
    }
    CConfReaderAndWriter conf;
    if (!conf.readConfiguration(argv[1])) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // A getter writes its output only when it succeeds, so the defaults set here survive a bad value.
    std::string name = "unnamed";
    float speed = 1.0f;
    int wheels = 0;
    int colour[3] = {0, 0, 0};
    bool mirrored = false;
    conf.getString("name", name);
    conf.getFloat("speed", speed);
    conf.getInteger("wheels", wheels);
    conf.getIntVector3("colour", colour);
    bool found = conf.getBoolean("mirrored", mirrored);
    std::printf("name: %s\nspeed: %g\nwheels: %d\ncolour: %d %d %d\n", name.c_str(), speed, wheels, colour[0],
                colour[1], colour[2]);
    std::printf("mirrored: %s\n", found ? (mirrored ? "yes" : "no") : "not set");
    return 0;
}
