#pragma once

#include <string>

// The fixed values of the protocol with the server peer: the command tokens of a record's
// message, the group's name and the server's peer id. They are compared as exact text.
class TavoserveConstants final {
public:
    TavoserveConstants() = delete;

    static inline const std::string ECHO_SENT = "HalloServer!";
    static inline const std::string ECHO_RECEIVED = "HalloClient!";
    static inline const std::string ECHO_SONGLIST_REQUEST = "EyDuPissnelkeGibMIrDieSongliste!";
    static inline const std::string ECHO_SONGLIST_RETURN = "HaltsMaulArschlochHierHasse!";
    static inline const std::string ECHO_SONG_REQUEST = "EyArschlochSpielDochMalDasHier!";
    static inline const std::string ECHO_SOUNDLIST_REQUEST = "EySacknaseGibMirDieInfosFürDasSoundBoard";
    static inline const std::string ECHO_SOUNDLIST_RETURN = "GEHSTERBEN!HierHastDU!";
    static inline const std::string ECHO_SOUND_REQUEST = "SterblicherIchGEbieteDirSpieleFolgendes!";
    static inline const std::string GROUP = "PXRBRASQERS";
    static inline const std::string USERNAME = "BRASQSERVER";
};
