#pragma once

#include "given_options.h"

#include <QSet>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// A program's options, each declared once with its check and its message, and taken alike from
// the command line and from a configuration file.

// One option of a program whose settings are a `Target`.
template <class Target> struct Option
{
    QString name; // without the dashes
    OptionKind kind = OptionKind::Value;
    // Checks the given value and keeps it in the target: what is wrong, in one line that names
    // the option, or nothing. None for an option the program looks at before (--help).
    std::function<QString(Target &, const GivenOption &)> take;
    bool inFiles = true; // also a key of a configuration file
};

template <class Target> using OptionList = std::vector<Option<Target>>;

// The same options for a bigger target that holds a `Part` (the line's options inside the
// service's), found by `part`.
template <class Target, class Part>
OptionList<Target> optionsOfPart(const OptionList<Part> &options,
                                 const std::function<Part &(Target &)> &part)
{
    OptionList<Target> adapted;
    for (const Option<Part> &o : options) {
        Option<Target> option{o.name, o.kind, nullptr, o.inFiles};
        if (o.take)
            option.take = [take = o.take, part](Target &target, const GivenOption &given) {
                return take(part(target), given);
            };
        adapted.push_back(option);
    }
    return adapted;
}

template <class Target> class OptionTable
{
  public:
    OptionTable(std::initializer_list<OptionList<Target>> groups)
    {
        for (const OptionList<Target> &group : groups)
            options_.insert(options_.end(), group.begin(), group.end());
    }

    // The names the command line knows, and those a configuration file knows.
    OptionKinds onCommandLine() const { return kinds(false); }
    OptionKinds inFiles() const { return kinds(true); }

    // Takes each given option in turn by its declaration, so that a later one overrides an
    // earlier one of the same name (the command line, after the file, wins). Every value given
    // is checked. The first message, with where that option was given; empty when all are taken.
    QString take(Target &target, const QList<GivenOption> &given) const
    {
        for (const GivenOption &g : given) {
            const Option<Target> *option = find(g.name);
            if (!option || !option->take)
                continue;
            if (const QString problem = option->take(target, g); !problem.isEmpty())
                return atOrigin(g.origin, problem);
        }
        return {};
    }

  private:
    const Option<Target> *find(const QString &name) const
    {
        for (const Option<Target> &o : options_)
            if (o.name == name)
                return &o;
        return nullptr;
    }

    OptionKinds kinds(bool filesOnly) const
    {
        OptionKinds known;
        for (const Option<Target> &o : options_)
            if (!filesOnly || o.inFiles)
                known.insert(o.name, o.kind);
        return known;
    }

    OptionList<Target> options_;
};

// The names among the given options, from wherever they came.
QSet<QString> givenNames(const QList<GivenOption> &given);

// "选项 --NAME 的值 "VALUE" 无效，RULE": a value that breaks the option's rule.
QString invalidValue(const GivenOption &given, const QString &rule);

// The whole part of the value (the window's rule for addresses, counts and times) when it lies
// in low..high; else nothing, and `problem` says so: "…无效，应为 LOW-HIGH".
std::optional<int> wholeValue(const GivenOption &given, double low, double high, QString *problem);

// "选项 --NAME 的值不能为空" for a value that is empty or blank; empty otherwise.
QString nonEmpty(const GivenOption &given);

// An option whose value is a whole number in low..high.
template <class Target>
Option<Target> wholeNumberOption(const QString &name, int low, int high, int Target::*field)
{
    return {name, OptionKind::Value, [low, high, field](Target &target, const GivenOption &g) {
                QString problem;
                if (const auto value = wholeValue(g, low, high, &problem))
                    target.*field = *value;
                return problem;
            }};
}

// An option whose value is any text but an empty one.
template <class Target> Option<Target> textOption(const QString &name, QString Target::*field)
{
    return {name, OptionKind::Value, [field](Target &target, const GivenOption &g) {
                target.*field = g.value;
                return nonEmpty(g);
            }};
}

// An option that turns something on.
template <class Target> Option<Target> flagOption(const QString &name, bool Target::*field)
{
    return {name, OptionKind::Flag, [field](Target &target, const GivenOption &) {
                target.*field = true;
                return QString();
            }};
}

// An option the program takes before anything else (--help, --version): known, taken by no one.
template <class Target> Option<Target> commandLineFlag(const QString &name)
{
    return {name, OptionKind::Flag, nullptr, false};
}
