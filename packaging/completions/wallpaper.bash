# bash completion for wallpaper, the animated particle-trail live wallpaper.

# Runs the wallpaper the line names (an installed one or a build's), quietly.
_wallpaper_program() {
    local program=${words[0]/#\~/$HOME}
    "$program" "$@" 2>/dev/null
}

_wallpaper() {
    local cur prev words cword
    _init_completion || return

    local commands="run ctl outputs render simulate prefs gradients autostart"
    local run_options="--size --fullscreen --desktop --output --preview --show-fps --settings --prefs --prefs-per-monitor --scene --seed --quality"
    local command="" sub="" prefs_file="" i positionals=0
    for ((i = 1; i < cword; i++)); do
        if [ -z "$command" ]; then
            case ${words[i]} in
            run | render | simulate | prefs | gradients | outputs | ctl | autostart)
                command=${words[i]}
                ;;
            esac
            continue
        fi
        case ${words[i]} in
        --prefs)
            prefs_file=${words[i + 1]}
            ((i++))
            continue
            ;;
        --kind | --timeout | --output)
            ((i++))
            continue
            ;;
        -*) continue ;;
        esac
        if [ "$command" = prefs ] && [ -z "$sub" ]; then
            sub=${words[i]}
        else
            ((positionals++))
        fi
    done

    case $prev in
    --prefs | --scene | --events | --dump | --out | --sheet)
        _filedir
        return
        ;;
    --output)
        # The monitors of this display, as `wallpaper outputs` names them.
        COMPREPLY=($(compgen -W "$(_wallpaper_program outputs | awk '{print $1}')" -- "$cur"))
        return
        ;;
    --kind)
        COMPREPLY=($(compgen -W "decimal bool color list string int" -- "$cur"))
        return
        ;;
    --quality | quality)
        COMPREPLY=($(compgen -W "automatic battery-saver best" -- "$cur"))
        return
        ;;
    --size | --seed | --frames | --dt | --clock | --timeout | --export | --warmup)
        return
        ;;
    esac

    local words_now=""
    case $command in
    "")
        words_now="$commands --help --version $run_options"
        ;;
    run)
        words_now="--help $run_options"
        ;;
    render)
        words_now="--help --out --frames --warmup --size --dt --seed --scene --prefs --events --clock --no-gyroscope --show-fps --quality"
        ;;
    simulate)
        words_now="--help --scene --prefs --frames --dt --seed --size --clock --no-gyroscope --events --dump"
        ;;
    prefs)
        case $sub in
        "") words_now="--help --prefs list get set unset path" ;;
        list) words_now="--help --all" ;;
        get | unset | set)
            [ "$sub" = set ] && words_now="--help --force --kind" || words_now="--help"
            if [ "$positionals" -eq 0 ] && [[ $cur != -* ]]; then
                # The keys the wallpaper knows and those the file holds.
                local args=(prefs)
                [ -n "$prefs_file" ] && args+=(--prefs "${prefs_file/#\~/$HOME}")
                words_now=$(_wallpaper_program "${args[@]}" list --all | awk '{print $1}')
            fi
            ;;
        path) words_now="--help" ;;
        esac
        ;;
    gradients)
        words_now="--help --list --sheet --export"
        ;;
    outputs)
        words_now="--help --json"
        ;;
    ctl)
        words_now="--help --output --timeout"
        [ "$positionals" -eq 0 ] && words_now+=" pause resume toggle next settings reload stop status quality"
        ;;
    autostart)
        words_now="--help"
        [ "$positionals" -eq 0 ] && words_now+=" on off status"
        ;;
    esac
    COMPREPLY=($(compgen -W "$words_now" -- "$cur"))
}
complete -F _wallpaper wallpaper
