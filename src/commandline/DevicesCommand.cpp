/*
 * Rescans, then lists every interface the device manager holds, either as a JSON array or as a
 * fixed-width table. It ends with kExitOk even when nothing is connected.
 */
#include <CLI/CLI.hpp>
#include <iomanip>
#include <nlohmann/json.hpp>

#include "commandline/Command.h"

// `devices`: the configuration interfaces that were opened, one line each. An interface
// whose mouse could not be identified (a receiver without its mouse) has no product.
namespace whisker::commandline {

namespace {

// Zero-padded uppercase hex of at least four digits. A release of 0x1A2 prints as "01A2", and
// wider values are printed whole.
std::string ReleaseText(uint32_t release) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << release;
    return text.str();
}

class DevicesCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        return app.add_subcommand("devices",
                                  "List the connected mice: product, type, mode, online, firmware release");
    }

    int Run(CliContext& c) override {
        c.ScanDevices();
        // The JSON array is built first and the table is printed from it, so both outputs carry
        // the same fields.
        nlohmann::json list = nlohmann::json::array();
        for (const link::DeviceRecord& r : c.Manager().Entries()) {
            list.push_back({{"product", c.ProductName(r.device_type)},
                            {"device_type", r.device_type},
                            {"mode", r.mode},
                            {"online", r.online == link::kOnline},
                            {"release", ReleaseText(r.release)}});
        }
        if (c.Json()) {
            c.Out() << list.dump(2) << "\n";
            return kExitOk;
        }
        // Reached only in text mode; with --json an empty list prints as an empty array.
        if (list.empty()) {
            c.Out() << "no mouse is connected\n";
            return kExitOk;
        }
        c.Out() << std::left << std::setw(20) << "PRODUCT" << std::setw(7) << "TYPE" << std::setw(10)
                << "MODE" << std::setw(8) << "ONLINE"
                << "RELEASE\n";
        // Product names and releases go through Printable. An empty product (an unidentified
        // mouse) shows as "(not identified)". The cable mode shows as "usb", and any other mode
        // shows as "receiver".
        for (const nlohmann::json& d : list) {
            c.Out() << std::left << std::setw(20)
                    << (d["product"].get<std::string>().empty() ? std::string("(not identified)")
                                                                : Printable(d["product"].get<std::string>()))
                    << std::setw(7) << d["device_type"].get<int>() << std::setw(10)
                    << (d["mode"].get<int>() == kModeUsbCable ? "usb" : "receiver") << std::setw(8)
                    << (d["online"].get<bool>() ? "yes" : "no") << Printable(d["release"].get<std::string>())
                    << "\n";
        }
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> MakeDevicesCommand() {
    return std::make_unique<DevicesCommand>();
}

}  // namespace whisker::commandline
